<?xml version="1.0" encoding="UTF-8"?>
<!-- POWERLINK device configuration of a modular Valtaro QZV valve terminal (bus node QZV-WX52).
     The configuration tool fills the file attributes and the product name and repeats each
     block that follows a "begin" comment (and the module identification, system parameter and
     module objects) once per module of the terminal. -->
<ISO15745ProfileContainer xmlns="http://www.ethernet-powerlink.org" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.ethernet-powerlink.org Powerlink_Main.xsd">
  <ISO15745Profile>
    <ProfileHeader>
      <ProfileIdentification>Powerlink_Device_Profile</ProfileIdentification>
      <ProfileRevision>1</ProfileRevision>
      <ProfileName>QZV-WX52 POWERLINK valve terminal</ProfileName>
      <ProfileSource>Valtaro</ProfileSource>
      <ProfileClassID>Device</ProfileClassID>
      <ISO15745Reference>
        <ISO15745Part>4</ISO15745Part>
        <ISO15745Edition>1</ISO15745Edition>
        <ProfileTechnology>Powerlink</ProfileTechnology>
      </ISO15745Reference>
    </ProfileHeader>
    <ProfileBody xsi:type="ProfileBody_Device_Powerlink" fileName="" fileCreator="" fileCreationDate="" fileCreationTime="" fileModifiedBy="" fileModificationDate="" fileModificationTime="" fileVersion="1.00" supportedLanguages="en" deviceClass="modular">
      <DeviceIdentity>
        <vendorName readOnly="true">Valtaro</vendorName>
        <vendorID readOnly="true">0x000000B5</vendorID>
        <productFamily readOnly="true">QZV</productFamily>
        <productName readOnly="true">QZV-WX52_xxx</productName>
        <productID readOnly="true">0x00000052</productID>
        <productText readOnly="true">
          <label lang="en">general Valtaro QZV-terminal with POWERLINK bus node QZV-WX52</label>
        </productText>
        <orderNumber readOnly="true">QZV-EPL-01</orderNumber>
        <version versionType="HW" readOnly="true">1.00</version>
        <version versionType="FW" readOnly="true">1.00</version>
      </DeviceIdentity>
      <DeviceFunction>
        <capabilities>
          <characteristicsList>
            <characteristic>
              <characteristicName>
                <label lang="en">Transfer rate</label>
              </characteristicName>
              <characteristicContent>
                <label lang="en">100 MBit/s</label>
              </characteristicContent>
            </characteristic>
          </characteristicsList>
        </capabilities>
      </DeviceFunction>
      <ApplicationProcess>
        <dataTypeList>
          <struct name="Bus node status" uniqueID="DT_BusNodeStatus">
            <varDeclaration name="BusNodeStatus" uniqueID="DT_BusNodeStatus_CH" size="1">
              <USINT/>
            </varDeclaration>
          </struct>
          <!-- begin data types -->
          <struct name=" " uniqueID="Index20xx_Subxx_DT">
            <varDeclaration name="slot_x_type_CH" uniqueID="Index20xx_Subxx_CH" size="1">
              <USINT/>
            </varDeclaration>
          </struct>
        </dataTypeList>
        <parameterList>
          <parameter uniqueID="PAR_BusNodeStatus" access="read">
            <label lang="en">BusNodeStatus</label>
            <dataTypeIDRef uniqueIDRef="DT_BusNodeStatus"/>
          </parameter>
          <!-- begin parameters -->
          <parameter uniqueID="Index20xx_Subxx" access="readWrite">
            <label lang="en">MOD_xImage</label>
            <dataTypeIDRef uniqueIDRef="Index20xx_Subxx_DT"/>
          </parameter>
        </parameterList>
      </ApplicationProcess>
    </ProfileBody>
  </ISO15745Profile>
  <ISO15745Profile>
    <ProfileHeader>
      <ProfileIdentification>Powerlink_Communication_Profile</ProfileIdentification>
      <ProfileRevision>1</ProfileRevision>
      <ProfileName>QZV-WX52 POWERLINK valve terminal</ProfileName>
      <ProfileSource>Valtaro</ProfileSource>
      <ProfileClassID>CommunicationNetwork</ProfileClassID>
      <ISO15745Reference>
        <ISO15745Part>4</ISO15745Part>
        <ISO15745Edition>1</ISO15745Edition>
        <ProfileTechnology>Powerlink</ProfileTechnology>
      </ISO15745Reference>
    </ProfileHeader>
    <ProfileBody xsi:type="ProfileBody_CommunicationNetwork_Powerlink" fileName="" fileCreator="" fileCreationDate="" fileCreationTime="" fileModifiedBy="" fileModificationDate="" fileModificationTime="" fileVersion="1.00" supportedLanguages="en">
      <ApplicationLayers>
        <identity>
          <vendorID>0x000000B5</vendorID>
          <productID>0x00000052</productID>
        </identity>
        <DataTypeList>
          <defType dataType="0001"><Boolean/></defType>
          <defType dataType="0002"><Integer8/></defType>
          <defType dataType="0003"><Integer16/></defType>
          <defType dataType="0004"><Integer32/></defType>
          <defType dataType="0005"><Unsigned8/></defType>
          <defType dataType="0006"><Unsigned16/></defType>
          <defType dataType="0007"><Unsigned32/></defType>
          <defType dataType="0009"><Visible_String/></defType>
          <defType dataType="000F"><Domain/></defType>
          <defType dataType="0015"><Integer64/></defType>
          <defType dataType="001B"><Unsigned64/></defType>
        </DataTypeList>
        <ObjectList>
          <Object index="1000" name="NMT_DeviceType_U32" objectType="7" dataType="0007" accessType="const" defaultValue="0x00000191" PDOmapping="no"/>
          <Object index="1006" name="NMT_CycleLen_U32" objectType="7" dataType="0007" accessType="rw" defaultValue="10000" PDOmapping="no"/>
          <Object index="1008" name="NMT_ManufactDevName_VS" objectType="7" dataType="0009" accessType="const" defaultValue="QZV-WX52" PDOmapping="no"/>
          <Object index="1018" name="NMT_IdentityObject_REC" objectType="9">
            <SubObject subIndex="00" name="NumberOfEntries" objectType="7" dataType="0005" accessType="const" defaultValue="2" PDOmapping="no"/>
            <SubObject subIndex="01" name="VendorId_U32" objectType="7" dataType="0007" accessType="const" defaultValue="0x000000B5" PDOmapping="no"/>
            <SubObject subIndex="02" name="ProductCode_U32" objectType="7" dataType="0007" accessType="const" defaultValue="0x00000052" PDOmapping="no"/>
          </Object>
          <!-- begin channels -->
          <Object index="2000" name="slot x" objectType="9">
            <SubObject subIndex="00" name="NumberOfEntries" objectType="7" dataType="0005" accessType="const" defaultValue="1" PDOmapping="no"/>
            <SubObject subIndex="01" name=" " objectType="7" dataType="000F" accessType="rw" PDOmapping="" uniqueIDRef="Index20xx_Subxx"/>
          </Object>
          <Object index="2E00" name="GlobalSystemParameter_AU8" objectType="8" dataType="0005">
            <SubObject subIndex="00" name="NumberOfEntries" objectType="7" dataType="0005" accessType="const" defaultValue="" PDOmapping="no"/>
          </Object>
          <Object index="2E10" name="ModuleIdentification_AU64" objectType="8" dataType="001B">
            <SubObject subIndex="00" name="NumberOfEntries" objectType="7" dataType="0005" accessType="const" defaultValue="1" PDOmapping="no"/>
            <SubObject subIndex="01" name="Slotx_IdentNumber_U64" objectType="7" dataType="001B" accessType="ro" PDOmapping="no" actualValue=""/>
          </Object>
          <Object index="2100" name="" objectType="9">
            <SubObject subIndex="00" name="NumberOfEntries" objectType="7" dataType="0005" accessType="const" PDOmapping="no" defaultValue=""/>
            <SubObject subIndex="01" name="Reserved_U16" objectType="7" dataType="0006" accessType="ro" PDOmapping="no" actualValue=""/>
            <SubObject subIndex="02" name="ModuleType_U16" objectType="7" dataType="0006" accessType="ro" PDOmapping="no" actualValue=""/>
            <SubObject subIndex="03" name="Revision_U32" objectType="7" dataType="0007" accessType="ro" PDOmapping="no" actualValue=""/>
            <SubObject subIndex="04" name="SerialNumber_U32" objectType="7" dataType="0007" accessType="ro" PDOmapping="no" actualValue=""/>
            <SubObject subIndex="05" name="Reserved_U32" objectType="7" dataType="0007" accessType="ro" PDOmapping="no" defaultValue="0"/>
            <SubObject subIndex="06" name="SubIndexSummary_U32" objectType="7" dataType="0007" accessType="ro" PDOmapping="no" actualValue=""/>
          </Object>
        </ObjectList>
      </ApplicationLayers>
      <TransportLayers/>
      <NetworkManagement>
        <GeneralFeatures DLLFeatureMN="false" NMTBootTimeNotActive="9000000" NMTCycleTimeMax="4294967295" NMTCycleTimeMin="400" NMTErrorEntries="2" NWLIPSupport="false"/>
        <CNFeatures DLLCNFeatureMultiplex="true" DLLCNPResChaining="false" NMTCNSoC2PReq="0"/>
      </NetworkManagement>
    </ProfileBody>
  </ISO15745Profile>
</ISO15745ProfileContainer>
