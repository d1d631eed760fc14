#pragma once
// The metadata attributes of a parameter's project-file element ("MetaData", "RangeMinimum",
// "RangeMaximum"), one overload per metadata type.

#include "core/ParameterMetadata.h"

namespace tinyxml2
{
class XMLElement;
}

void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_none& metadata);
void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_enum& metadata);
void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_filename& metadata);
void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_filename8& metadata);
void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_ranged<float>& metadata);
void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_int& metadata);

// A missing "MetaData" reads as empty; a range starts again from 0 to 10 before the attributes
// that are there are read.
void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_none& metadata);
void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_enum& metadata);
void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_filename& metadata);
void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_filename8& metadata);
void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_ranged<float>& metadata);
void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_int& metadata);
